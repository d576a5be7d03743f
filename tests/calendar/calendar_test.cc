// The calendar layer against Evolution Data Server on a private session bus
// (registry and calendar factory started by the test, throwaway XDG
// directories): which calendars are offered, a new calendar, events written
// all-day and timed and read back through libecal, replacing by UID, and a
// store that is absent or read-only.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "await_task.h"
#include "eds_session.h"
#include "platform/calendar/eds_calendar.h"
#include "ui/screens/termine/calendar_export.h"

namespace pennalo::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const auto* const kBus = ::testing::AddGlobalTestEnvironment(new PrivateBus);

std::vector<std::string> names(const std::vector<platform::CalendarInfo>& calendars) {
  std::vector<std::string> result;
  for (const auto& c : calendars) result.push_back(c.name);
  return result;
}

TerminModel entry(const std::string& id, const std::string& title, DateTime start, DateTime end) {
  TerminModel t;
  t.id = id;
  t.title = title;
  t.typ = TerminTyp::klassenarbeit;
  t.start = start;
  t.end = end;
  return t;
}

class CalendarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!EdsSession::available()) GTEST_SKIP() << "Evolution Data Server is not installed";
  }
  // Connects a fresh calendar object to the running store.
  platform::EdsCalendar& connect() {
    EXPECT_TRUE(await(calendar_.requestPermissions()));
    return calendar_;
  }
  std::string calendarNamed(const std::string& name) {
    auto calendars = await(calendar_.retrieveCalendars());
    EXPECT_TRUE(calendars);
    for (const auto& c : *calendars)
      if (c.name == name) return c.id;
    ADD_FAILURE() << "no calendar " << name;
    return "";
  }

  EdsSession eds_;
  platform::EdsCalendar calendar_;
};

TEST_F(CalendarTest, OffersTheWritableCalendarsAndCreatesANewOneWhenThereIsNone) {
  eds_.start();
  connect();
  // The built-in birthday calendar is read-only and not offered.
  auto calendars = await(calendar_.retrieveCalendars());
  ASSERT_TRUE(calendars);
  EXPECT_THAT(names(*calendars), ElementsAre("Personal"));

  eds_.start(/*withoutPersonalCalendar=*/true);
  connect();
  calendars = await(calendar_.retrieveCalendars());
  ASSERT_TRUE(calendars);
  EXPECT_THAT(*calendars, IsEmpty());
  std::string id = await(calendar_.createCalendar("Termine", "#3573F9", "Device Calendar"));
  calendars = await(calendar_.retrieveCalendars());
  ASSERT_TRUE(calendars);
  ASSERT_EQ(calendars->size(), 1u);
  EXPECT_EQ((*calendars)[0], (platform::CalendarInfo{id, "Termine", "#3573F9"}));
}

TEST_F(CalendarTest, EntriesAreWrittenAllDayOrTimedAndReadBackWithTheirTimes) {
  eds_.start();
  connect();
  std::string personal = calendarNamed("Personal");
  const std::string zone = platform::localTimeZoneName();
  EXPECT_EQ(zone, "Europe/Berlin");  // TZ of the test binary

  struct Row {
    TerminModel entry;
    bool allDay;
    DateTime start;
    DateTime end;
  };
  const Row rows[] = {
      {entry("41", "Mathearbeit", DateTime(2024, 5, 10), DateTime(2024, 5, 10)), true,
       DateTime(2024, 5, 10), DateTime(2024, 5, 10)},
      // Two days apart: from midnight of the first day to midnight of the
      // last, as a timed event in the device's zone.
      {entry("42", "Projekttage", DateTime(2024, 5, 10), DateTime(2024, 5, 12)), false,
       DateTime::utc(2024, 5, 9, 22).toLocal(), DateTime::utc(2024, 5, 11, 22).toLocal()},
      // Across the change to summer time.
      {entry("43/ä x", "Skifahrt", DateTime(2024, 3, 30), DateTime(2024, 4, 2)), false,
       DateTime::utc(2024, 3, 29, 23).toLocal(), DateTime::utc(2024, 4, 1, 22).toLocal()},
  };
  for (const Row& row : rows) {
    auto event = CalendarExport::eventFor(row.entry, zone);
    EXPECT_EQ(event.allDay, row.allDay) << row.entry.title;
    EXPECT_EQ(await(calendar_.createOrUpdateEvent(personal, event)), event.uid);
  }
  // Written again (the same UIDs): replaced, not added.
  for (const Row& row : rows)
    await(calendar_.createOrUpdateEvent(personal, CalendarExport::eventFor(row.entry, zone)));

  // A fresh connection reads them back from the store.
  platform::EdsCalendar reader;
  ASSERT_TRUE(await(reader.requestPermissions()));
  auto events = await(reader.retrieveEvents(personal));
  ASSERT_EQ(events.size(), std::size(rows));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.entry.title);
    auto it = std::find_if(events.begin(), events.end(), [&](const platform::CalendarEvent& e) {
      return e.uid == CalendarExport::uidFor(row.entry);
    });
    ASSERT_NE(it, events.end());
    EXPECT_EQ(it->title, row.entry.title);
    EXPECT_EQ(it->allDay, row.allDay);
    EXPECT_TRUE(it->start.isAtSameMomentAs(row.start)) << it->start.toString();
    EXPECT_TRUE(it->end.isAtSameMomentAs(row.end)) << it->end.toString();
    EXPECT_TRUE(it->busy);
    if (!row.allDay) {
      EXPECT_EQ(it->timeZone, "Europe/Berlin");
    }
    EXPECT_TRUE(await(reader.hasEvent(personal, it->uid)));
  }
  EXPECT_FALSE(await(reader.hasEvent(personal, "pennalo-termin-unbekannt@pennalo")));
}

TEST_F(CalendarTest, UidsAreStableAndSafeForAnyServerId) {
  struct Row {
    const char* id;
    const char* uid;
  };
  const Row rows[] = {
      {"termin-12-3", "pennalo-termin-termin-12-3@pennalo"},
      {"a b/c", "pennalo-termin-a%20b%2Fc@pennalo"},
      {"ä", "pennalo-termin-%C3%A4@pennalo"},
      {"x\r\nUID:y", "pennalo-termin-x%0D%0AUID%3Ay@pennalo"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(CalendarExport::uidFor(entry(row.id, "t", DateTime(2024), DateTime(2024))), row.uid);
  }
}

TEST_F(CalendarTest, AnAbsentOrReadOnlyStoreFailsWithoutWritingAnything) {
  // Never started: nothing answers and nothing can start it.
  EXPECT_FALSE(await(calendar_.hasPermissions()));
  EXPECT_FALSE(await(calendar_.requestPermissions()));
  EXPECT_FALSE(await(calendar_.retrieveCalendars()));
  auto event = CalendarExport::eventFor(
      entry("1", "Mathearbeit", DateTime(2024, 5, 10), DateTime(2024, 5, 10)), "Europe/Berlin");
  EXPECT_THROW(await(calendar_.createOrUpdateEvent("system-calendar", event)),
               platform::CalendarError);

  eds_.start();
  connect();
  EXPECT_TRUE(await(calendar_.hasPermissions()));
  // The birthday calendar takes no events.
  EXPECT_THROW(await(calendar_.createOrUpdateEvent("birthdays", event)), platform::CalendarError);
  EXPECT_THROW(await(calendar_.createOrUpdateEvent("no-such-calendar", event)),
               platform::CalendarError);

  // The registry goes away while connected.
  eds_.stop();
  EXPECT_FALSE(await(calendar_.hasPermissions()));
  EXPECT_FALSE(await(calendar_.retrieveCalendars()));
  EXPECT_FALSE(await(calendar_.requestPermissions()));
}

}  // namespace
}  // namespace pennalo::testing
