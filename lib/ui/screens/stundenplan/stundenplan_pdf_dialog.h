// The timetable's PDF dialog ("Stundenplan PDF"), opened by the PDF button
// of StundenplanScreen. A tap outside does not close it (the back action
// does). Its content follows StundenplanPdfCubit and changes size smoothly
// (250 ms): always the mascot (128 × 128, loading while the PDF is fetched);
// in StundenplanPdfInitial "Bitte wähle aus:" and the buttons "Lightmode"
// and "Darkmode"; in StundenplanPdfDownloadError the error box, whose retry
// repeats the last download. When StundenplanPdfDownloaded arrives the
// dialog closes, shows the snack bar "Download erfolgreich!" for 4 seconds
// and opens the saved file with the desktop's default application (a
// failing open is not reported).
#pragma once

#include <memory>

#include "toolkit/dialogs.h"

namespace pennalo {

class StundenplanPdfCubit;

std::shared_ptr<toolkit::DialogHandle> showStundenplanPdfDialog(StundenplanPdfCubit& pdfCubit);

}  // namespace pennalo
