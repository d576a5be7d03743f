/*
 * Builds the timetable's PDF dialog. showStundenplanPdfDialog gives toolkit::showDialog a factory,
 * and the factory makes a PdfDialogContent bound to the cubit and to the dialog's handle. Inside
 * it, a StateView rebuilds the mascot and the controls from each StundenplanPdfCubit state. A
 * StateReaction waits for StundenplanPdfDownloaded, then closes the dialog, shows the snack bar
 * and starts opening the file. Button presses start the cubit's download or retry as detached
 * tasks, and their results come back only as new cubit states.
 */
#include "ui/screens/stundenplan/stundenplan_pdf_dialog.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <chrono>
#include <filesystem>

#include "async/task.h"
#include "data/state/stundenplan_pdf/stundenplan_pdf_cubit.h"
#include "toolkit/controls.h"
#include "toolkit/fixed_square.h"
#include "toolkit/single_child_container.h"
#include "toolkit/snack_bar.h"
#include "toolkit/state_view.h"
#include "ui/widgets/pennalo_error_widget.h"
#include "ui/widgets/pennalo_icon_widget.h"

namespace pennalo {

namespace {

constexpr int kMascotSize = 128;

// Opening is best effort: the file is saved and the snack bar said so.
async::Task<void> openQuietly(platform::FileSaver& files, std::filesystem::path path) {
  // The path is a by-value parameter, so the coroutine frame keeps its own copy after the caller
  // is gone. Any exception from openFile is swallowed here, so the detached task never ends in an
  // error.
  try {
    co_await files.openFile(std::move(path));
  } catch (...) {
  }
}

// The dialog's content: the state view and the reaction to a saved file,
// which live exactly as long as the dialog.
class PdfDialogContent : public Gtk::Box {
 public:
  PdfDialogContent(StundenplanPdfCubit& cubit, toolkit::DialogHandle& handle)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
        cubit_(cubit),
        view_(cubit, [this](const auto& state) { return build(state); }),
        saved_(
            cubit,
            [&handle, &cubit](const toolkit::StatePtr<StundenplanPdfState>& state) {
              // The path and the file saver are taken into locals before close() ends the dialog
              // this content belongs to. Nothing after close() reads from the state or the
              // content.
              std::filesystem::path path = state->as<StundenplanPdfDownloaded>().path;
              platform::FileSaver& files = cubit.files();
              handle.close();
              toolkit::showSnackBar("Download erfolgreich!", std::chrono::seconds(4));
              async::startWithoutWaiting(openQuietly(files, path));
            },
            [](const auto&, const auto& next) {
              // The reaction runs only for a change whose new state is StundenplanDownloaded;
              // every other state is left to the view.
              return next->template is<StundenplanPdfDownloaded>();
            }) {
    pack_start(view_, Gtk::PACK_SHRINK);
    show_all_children();
  }

 private:
  Gtk::Widget* build(const toolkit::StatePtr<StundenplanPdfState>& state) {
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
    bool loading = state->is<StundenplanPdfDownloading>();
    auto* frame =
        Gtk::make_managed<toolkit::FixedSquare<toolkit::SingleChildContainer>>(kMascotSize);
    // `loading` is true only in StundenplanPdfDownloading. It sets both the mascot's second
    // argument and its accessible name.
    auto* mascot = Gtk::make_managed<PennaloIconWidget>(nullptr, loading);
    toolkit::setAccessibleName(*mascot, loading ? "PDF wird geladen" : "Pennalo");
    frame->add(*mascot);
    frame->set_halign(Gtk::ALIGN_CENTER);
    column->pack_start(*frame, Gtk::PACK_SHRINK);

    if (state->is<StundenplanPdfInitial>()) {
      auto* prompt = Gtk::make_managed<Gtk::Label>("Bitte wähle aus:");
      prompt->get_style_context()->add_class("label-medium");
      column->pack_start(*prompt, Gtk::PACK_SHRINK);
      auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
      buttons->set_halign(Gtk::ALIGN_CENTER);
      // Lightmode passes false and Darkmode passes true to download. The task runs detached, so
      // the click returns at once and progress arrives as the cubit's next states.
      StundenplanPdfCubit* cubit = &cubit_;
      buttons->pack_start(
          *toolkit::raisedButton("Lightmode",
                                 [cubit] { async::startWithoutWaiting(cubit->download(false)); }),
          Gtk::PACK_SHRINK);
      buttons->pack_start(
          *toolkit::raisedButton("Darkmode",
                                 [cubit] { async::startWithoutWaiting(cubit->download(true)); }),
          Gtk::PACK_SHRINK);
      column->pack_start(*buttons, Gtk::PACK_SHRINK);
    } else if (state->is<StundenplanPdfDownloadError>()) {
      StundenplanPdfCubit* cubit = &cubit_;
      // The error shown comes from the state itself, and its retry starts cubit->retry() detached,
      // like the downloads.
      auto* error = Gtk::make_managed<PennaloErrorWidget>(
          state->as<StundenplanPdfDownloadError>().error,
          [cubit] { async::startWithoutWaiting(cubit->retry()); });
      // The card is as wide as its content: a narrower message keeps the
      // dialog inside a narrow window.
      error->message().set_max_width_chars(28);
      column->pack_start(*error, Gtk::PACK_SHRINK);
    }
    return column;
  }

  StundenplanPdfCubit& cubit_;
  toolkit::StateView<StundenplanPdfState> view_;
  toolkit::StateReaction<StundenplanPdfState> saved_;
};

}  // namespace

std::shared_ptr<toolkit::DialogHandle> showStundenplanPdfDialog(StundenplanPdfCubit& pdfCubit) {
  toolkit::DialogSpec spec;
  spec.title = "Stundenplan PDF";
  spec.barrierDismissible = false;
  spec.resizeDuration = std::chrono::milliseconds(250);
  StundenplanPdfCubit* cubit = &pdfCubit;
  // The factory is given the dialog's handle, which the content hands to its reaction so that a
  // finished download can close its own dialog.
  spec.content = [cubit](toolkit::DialogHandle& handle) -> Gtk::Widget* {
    return Gtk::make_managed<PdfDialogContent>(*cubit, handle);
  };
  return toolkit::showDialog(std::move(spec));
}

}  // namespace pennalo
