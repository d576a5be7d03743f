// The course inspector's download dialog (title "Download"; a tap outside
// does not close it). Its content follows MoodleDownloaderCubit and changes
// size smoothly (250 ms, ease-in-out circular): always the mascot on top (a
// box as wide as the dialog allows and 0.4 × the window width high; it shows
// the progress of a progress state), then
//  - asked: "Möchtest du die Datei "<name>" herunterladen?", "Downloaden"
//    (downloadAsked) and "Abbrechen" (closes; the holder keeps its state);
//  - progress: "xx.x% Abgeschlossen";
//  - started: the mascot alone;
//  - error: the error box with a retry (downloadAsked) and "Abbrechen".
// On MoodleDownloaderFinished it closes, shows "Download erfolgreich!" for
// 4 seconds and hands the saved file to `openFile` (the desktop's default
// application; its result is not looked at).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

namespace pennalo {

class MoodleDownloaderCubit;

namespace toolkit {
class DialogHandle;
}

using OpenFile = std::function<void(std::filesystem::path)>;

std::shared_ptr<toolkit::DialogHandle> showMoodleDownloadDialog(MoodleDownloaderCubit& downloader,
                                                                OpenFile openFile);

}  // namespace pennalo
