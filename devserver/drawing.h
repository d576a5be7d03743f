// Pictures and documents of the demo, drawn with Cairo: course pictures and
// thumbnails, the Moodle avatar, the maker's contact picture and banner
// pictures (PNG), the timetable PDF in a light and a dark design, and small
// PDF documents for the Moodle stand-in's file downloads.
#pragma once

#include <string>
#include <vector>

#include "demo_calendar.h"
#include "demo_data.h"

namespace pennalo::devserver {

// PNG bytes of a course's picture: its colour, a pattern and its short name.
std::string coursePicturePng(const Course& course, int width, int height);
// PNG bytes of a round avatar with the account's initials.
std::string avatarPng(const DemoAccount& account, int size);
// PNG bytes of the maker's contact picture.
std::string contactPicturePng(int size);
// PNG bytes of a banner with a title on a colour ("#RRGGBB").
std::string bannerPng(const std::string& title, const std::string& colorHex, int width, int height);

// PDF bytes of the account's timetable of the calendar's school week,
// landscape A4, light or dark.
std::string timetablePdf(const DemoAccount& account, const DemoCalendar& calendar, bool dark);
// PDF bytes of a one-page A4 document with a title and wrapped paragraphs.
std::string documentPdf(const std::string& title, const std::vector<std::string>& paragraphs);

}  // namespace pennalo::devserver
