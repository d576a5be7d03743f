/*
 * Shows a modal download dialog whose content follows MoodleDownloaderCubit. A mascot sits on top
 * and a per-state body sits below it. showMoodleDownloadDialog passes a content factory to
 * toolkit::showDialog, which hands it the dialog's handle. DownloadContent keeps two subscriptions
 * on the same cubit. A StateView rebuilds the question, progress or error body, and a
 * StateReaction drives the mascot's progress. The reaction also ends the dialog on
 * MoodleDownloaderFinished with a snack bar and openFile.
 */
#include "ui/screens/moodle_inspector/moodle_download_dialog.h"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <chrono>

#include "async/task.h"
#include "data/state/moodle_downloader/moodle_downloader_cubit.h"
#include "toolkit/controls.h"
#include "toolkit/dialogs.h"
#include "toolkit/root_view.h"
#include "toolkit/snack_bar.h"
#include "toolkit/state_view.h"
#include "ui/widgets/pennalo_error_widget.h"
#include "ui/widgets/pennalo_icon_widget.h"

namespace pennalo {
namespace {

using StatePtr = toolkit::StatePtr<MoodleDownloaderState>;

// The dialog's content; it lives as long as the dialog.
class DownloadContent : public Gtk::Box {
 public:
  // The content keeps references to the cubit and the dialog handle, so both must outlive it; the
  // handle comes from showDialog, which owns the dialog.
  DownloadContent(MoodleDownloaderCubit& downloader, toolkit::DialogHandle& dialog,
                  OpenFile openFile)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12), downloader_(downloader), dialog_(dialog) {
    set_name("moodle-download-dialog");
    // Falls back to 450 when there is no root view or its width is 1 or less, which is treated as
    // not yet laid out.
    int windowWidth = 450;
    if (toolkit::hasRootView() && toolkit::rootView().get_allocated_width() > 1)
      windowWidth = toolkit::rootView().get_allocated_width();
    // Width is the window width minus 80, capped at 360; height is 0.4 × the window width. At 450
    // this gives 360 × 180, at 300 it gives 220 × 120.
    mascot_.set_size_request(std::min(windowWidth - 80, 360), static_cast<int>(0.4 * windowWidth));
    toolkit::setAccessibleName(mascot_, "Download-Fortschritt");
    pack_start(mascot_, Gtk::PACK_SHRINK);

    MoodleDownloaderCubit* cubit = &downloader_;
    toolkit::DialogHandle* handle = &dialog_;
    body_ = Gtk::make_managed<toolkit::StateView<MoodleDownloaderState>>(
        downloader_, [cubit, handle](const StatePtr& state) -> Gtk::Widget* {
          auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
          // Abbrechen only closes the dialog; the downloader's state is left as it is.
          auto cancel = [handle] { handle->close(); };
          if (state->is<MoodleDownloaderFileDownloadAsked>()) {
            const auto& name = state->as<MoodleDownloaderFileDownloadAsked>().suggestedFilename;
            auto* question = Gtk::make_managed<Gtk::Label>("Möchtest du die Datei \"" + name +
                                                           "\" herunterladen?");
            question->set_line_wrap(true);
            question->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
            question->set_max_width_chars(36);
            question->set_justify(Gtk::JUSTIFY_CENTER);
            column->pack_start(*question, Gtk::PACK_SHRINK);
            auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
            buttons->set_halign(Gtk::ALIGN_END);
            buttons->pack_start(*toolkit::textButton("Abbrechen", cancel), Gtk::PACK_SHRINK);
            auto* download = toolkit::raisedButton(
                "Downloaden", [cubit] { async::startWithoutWaiting(cubit->downloadAsked()); });
            buttons->pack_start(*download, Gtk::PACK_SHRINK);
            column->pack_start(*buttons, Gtk::PACK_SHRINK);
            download->set_can_default(true);
            // The focus grab is deferred to idle, because the button is not yet in the dialog when
            // the builder returns.
            Glib::signal_idle().connect_once([download] { download->grab_focus(); });
          } else if (state->is<MoodleDownloaderFileDownloadProgress>()) {
            auto* text = Gtk::make_managed<Gtk::Label>(
                downloadProgressText(state->as<MoodleDownloaderFileDownloadProgress>().progress));
            text->set_name("download-progress");
            column->pack_start(*text, Gtk::PACK_SHRINK);
          } else if (state->is<MoodleDownloaderError>()) {
            column->pack_start(*Gtk::make_managed<PennaloErrorWidget>(
                                   state->as<MoodleDownloaderError>().error,
                                   [cubit] { async::startWithoutWaiting(cubit->downloadAsked()); }),
                               Gtk::PACK_SHRINK);
            auto* abort = toolkit::textButton("Abbrechen", cancel);
            abort->set_halign(Gtk::ALIGN_END);
            column->pack_start(*abort, Gtk::PACK_SHRINK);
          }
          return column;
        });
    pack_start(*body_, Gtk::PACK_SHRINK);

    reaction_ = std::make_unique<toolkit::StateReaction<MoodleDownloaderState>>(
        downloader_, [this, openFile](const StatePtr& state) {
          if (state->is<MoodleDownloaderFileDownloadProgress>()) {
            // The state's fraction is scaled to a percentage for the mascot, so 0.25 becomes 25.0.
            mascot_.update(false,
                           100.0 * state->as<MoodleDownloaderFileDownloadProgress>().progress);
          } else if (state->is<MoodleDownloaderFinished>()) {
            // The file path is copied out of the state into a local before the dialog, and with it
            // this content, is closed.
            std::filesystem::path file = state->as<MoodleDownloaderFinished>().file;
            dialog_.close();
            toolkit::showSnackBar("Download erfolgreich!", std::chrono::seconds(4));
            // openFile is optional; an empty function skips opening the file.
            if (openFile) openFile(file);
          } else {
            // Every other state clears the mascot's progress by passing no value.
            mascot_.update(false, std::nullopt);
          }
        });
    show_all_children();
  }

 private:
  MoodleDownloaderCubit& downloader_;
  toolkit::DialogHandle& dialog_;
  PennaloIconWidget mascot_;
  toolkit::StateView<MoodleDownloaderState>* body_;
  std::unique_ptr<toolkit::StateReaction<MoodleDownloaderState>> reaction_;
};

}  // namespace

// The downloader is captured by reference in the content factory, so it must outlive the dialog.
// The returned handle is shared with the toolkit.
std::shared_ptr<toolkit::DialogHandle> showMoodleDownloadDialog(MoodleDownloaderCubit& downloader,
                                                                OpenFile openFile) {
  toolkit::DialogSpec spec;
  spec.title = "Download";
  // A tap outside does not close the dialog, so it ends only through Abbrechen, the finish state,
  // or the handle.
  spec.barrierDismissible = false;
  spec.resizeDuration = std::chrono::milliseconds(250);
  spec.resizeCurve = toolkit::curves::easeInOutCirc;
  spec.content = [&downloader, openFile](toolkit::DialogHandle& handle) -> Gtk::Widget* {
    return Gtk::make_managed<DownloadContent>(downloader, handle, openFile);
  };
  return toolkit::showDialog(std::move(spec));
}

}  // namespace pennalo
