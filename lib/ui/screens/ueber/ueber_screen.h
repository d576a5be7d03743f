// UeberScreen, the route "/ueber": "Über" — the app's name, version and
// build, who made it, the history of the major versions, the contact details
// and the legal links, on three tabs.
//
// Title bar "Über"; a bottom navigation bar with the entries of `_items`
// ("App", "Kontakt", "Rechtliches"; page tabs for screen readers, the one of
// `_selectedIndex` checked). The body shows the page of the selected entry,
// centred, 0.9 × the screen's width, scrolling vertically; a tap on an
// entry (click, Enter, Space) rebuilds it (`_onItemTapped`). The screen
// opens on "App" every time it is created.
//
//  - "App": "Pennalo", "Version 4.0.8", "Build 30.09.2023 20:15",
//    "Entwickelt von quendrel", "aka <developer>", then the four version
//    cards (versionCards()), newest first; the first highlighted. On the
//    first three the platforms are typed out after "Für" (TypingTextWidget,
//    on the injected clock). Each card takes the keyboard focus (so the page
//    scrolls with Tab) and reads as one text.
//  - "Kontakt": one card with the contact picture (from the maker's web
//    site, through the caller's fetch; 1/5 of the screen wide), the
//    developer's name and e-mail address, the chat contact and the web
//    site. Nothing reacts to taps.
//  - "Rechtliches": the links "Datenschutzerklärung" and
//    "Nutzungsbedingungen", opened in the system browser through the URL
//    platform layer without looking at the outcome; the tab stays.
//
// Names, addresses and tools lines are build settings (build_config).
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/radiobutton.h>

#include <string>
#include <vector>

#include "platform/dates/clock.h"
#include "toolkit/form_page.h"
#include "toolkit/route.h"
#include "ui/widgets/moodle/moodle_picture.h"

namespace pennalo {

class TypingTextWidget;

class UeberScreen : public Gtk::Box {
 public:
  struct Item {
    std::string label;
    std::string iconName;
  };

  // One card of the version history. `typedPlatforms`: the platforms are
  // typed out after "Für"; otherwise `platforms` holds one fixed line.
  struct VersionCard {
    std::string title;
    std::vector<std::string> platforms;
    bool typedPlatforms;
    std::string release;
    std::string extra;  // empty: no extra line
    std::string tools;
    std::string closing;
  };

  static constexpr int kApp = 0;
  static constexpr int kKontakt = 1;
  static constexpr int kRechtliches = 2;

  // `fetchContactPicture` loads the contact picture (the caller's session).
  explicit UeberScreen(MoodlePicture::Fetch fetchContactPicture,
                       const Clock& clock = Clock::system());

  static const std::vector<Item>& items();
  static std::vector<VersionCard> versionCards();
  static std::string privacyUrl();
  static std::string termsUrl();

  void _onItemTapped(int index);
  int selectedIndex() const { return _selectedIndex; }

  // The entries of the navigation bar, in the order of items().
  const std::vector<Gtk::RadioButton*>& tabs() const { return tabs_; }
  // The page shown now.
  Gtk::Widget* page() const { return page_; }
  // On the "App" page: the card views and the typing texts (empty on the
  // other pages).
  const std::vector<Gtk::Widget*>& cards() const { return cards_; }
  const std::vector<TypingTextWidget*>& typingTexts() const { return typing_; }
  // On the "Rechtliches" page: the two links (null on the other pages).
  Gtk::Button* privacyLink() const { return privacyLink_; }
  Gtk::Button* termsLink() const { return termsLink_; }

 private:
  Gtk::Widget* _app();
  Gtk::Widget* _kontakt();
  Gtk::Widget* _rechtliches();
  Gtk::Widget* card(const VersionCard& card, bool highlighted);
  toolkit::FormPage* newPage();

  MoodlePicture::Fetch fetchContactPicture_;
  const Clock& clock_;
  int _selectedIndex = kApp;
  int screenWidth_;
  Gtk::Box body_;
  Gtk::Widget* page_ = nullptr;
  std::vector<Gtk::RadioButton*> tabs_;
  std::vector<Gtk::Widget*> cards_;
  std::vector<TypingTextWidget*> typing_;
  Gtk::Button* privacyLink_ = nullptr;
  Gtk::Button* termsLink_ = nullptr;
  bool selecting_ = false;
};

// The page of the route "/ueber".
toolkit::Page makeUeberScreen(MoodlePicture::Fetch fetchContactPicture);

}  // namespace pennalo
