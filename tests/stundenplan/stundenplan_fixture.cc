/*
 * Builds the shared data for the timetable tests: one account with its subject, teacher and room
 * lists, a week of lessons as server JSON, and a substitution plan for the same Monday. The two
 * describe functions turn a holder state into a short string, so a test can compare a whole
 * sequence of states as plain text. The constructor answers the timetable and PDF paths on the
 * test server from the reply members. Those members are read at each request, so a test can swap a
 * reply after construction.
 */
#include "stundenplan_fixture.h"

namespace pennalo::stundenplan_testing {

namespace {

// Fields are filled as the server sends them: lessonId is 500 plus the subject id, date-times read
// e.g. "2026-12-14 07:55:00.000", every dayName is "Montag", and classID 12 matches anna's class.
Json lesson(int id, int stunde, const std::string& day, const std::string& start,
            const std::string& end, int teacher, int subject, int room) {
  return Json{{"id", id},
              {"lessonId", 500 + subject},
              {"startDateTime", day + " " + start + ":00.000"},
              {"endDateTime", day + " " + end + ":00.000"},
              {"schulStunde", stunde},
              {"dayName", "Montag"},
              {"classID", 12},
              {"teacherID", teacher},
              {"subjectID", subject},
              {"roomID", room}};
}

// Every entry is for class 9c on "Montag". The lesson numbers are passed as text, e.g. "1 - 2".
VertretungModel entry(const std::string& stunde, const std::string& fach, const std::string& raum,
                      bool entfall, const DateTime& datum) {
  return VertretungModel{stunde, fach, raum, "", entfall, "9c", "Montag", datum};
}

}  // namespace

PennaloUser anna() {
  PennaloUser user;
  user.name = "Anna Beispiel";
  user.username = "anna";
  user.token = "tok-anna";
  user.klasse = KlasseModel{12, "9c", DateTime(2030, 7, 31)};
  user.subjects = std::vector<SubjectModel>{
      {1, "M", "Mathematik"}, {2, "D", "Deutsch"}, {3, "E", "Englisch"}, {6, "PH", "Physik"}};
  user.personalSubjects =
      std::vector<SubjectModel>{{1, "M", "Mathematik"}, {2, "D", "Deutsch"}, {3, "E", "Englisch"}};
  user.teachers = std::vector<TeacherModel>{{1, "BER", "Bergmann"}, {2, "HOF", "Hofmann"}};
  user.rooms = std::vector<RoomModel>{{1, "A101", "Altbau 101"}, {2, "A104", "Altbau 104"}};
  return user;
}

Json weekJson() {
  const std::string mon = "2026-12-14", tue = "2026-12-15";
  // Monday arrives out of order; the model sorts it.
  return Json{{"montag",
               {lesson(103, 3, mon, "09:50", "10:35", 2, 2, 2),
                lesson(101, 1, mon, "07:55", "08:40", 1, 1, 1),
                lesson(102, 2, mon, "08:45", "09:30", 1, 1, 1),
                lesson(104, 4, mon, "10:40", "11:25", 99, 6, 99),
                lesson(105, 5, mon, "11:45", "12:30", 2, 3, 2)}},
              {"dienstag",
               {lesson(201, 1, tue, "07:55", "08:40", 2, 2, 2),
                lesson(202, 2, tue, "08:45", "09:30", 1, 1, 1)}},
              {"mittwoch", Json::array()},
              {"donnerstag", Json::array()},
              {"freitag", Json::array()}};
}

VertretungsplanResult plan() {
  DateTime monday(2026, 12, 14), tuesday(2026, 12, 15), wednesday(2026, 12, 16);
  VertretungsplanResult p;
  p.stand = "14.12.2026 07:00";
  p.tag1 = VertretungsTagModel{"Montag", monday, {}, {}};
  // In sorted order: "1 - 2" before "3" (a later M entry that must lose).
  p.tag1.vertretungen = {entry("1 - 2", "M", "---", true, monday),
                         entry("3", "D", "B201", false, monday),
                         entry("3", "M", "B204", false, monday), entry("4", "PH", "", true, monday),
                         entry("5", "E", "", true, monday)};
  p.tag2 = VertretungsTagModel{"Dienstag", tuesday, {}, {}};
  p.tag3 = VertretungsTagModel{"Mittwoch", wednesday, {}, {}};
  return p;
}

std::string describeStundenplan(const StundenplanState& s) {
  if (s.is<StundenplanInitial>()) return "Initial";
  if (s.is<StundenplanDownloading>()) return "Downloading";
  if (s.is<StundenplanDownloaded>()) {
    const auto& week = s.as<StundenplanDownloaded>().stundenplan;
    std::string ids;
    // Monday's lesson ids are joined by commas in the order the model holds them, e.g.
    // "Downloaded[101,102,103,104,105]" for the sorted week.
    for (const auto& l : week.montag) ids += (ids.empty() ? "" : ",") + std::to_string(l.id);
    return "Downloaded[" + ids + "]";
  }
  if (s.is<StundenplanUntisLoginRequired>()) return "UntisLoginRequired";
  if (s.is<StundenplanDownloadError>())
    return "DownloadError(" + journey::errorKind(s.as<StundenplanDownloadError>().error) + ")";
  // Any state not listed above comes out as "?".
  return "?";
}

std::string describePdf(const StundenplanPdfState& s) {
  if (s.is<StundenplanPdfInitial>()) return "Initial";
  if (s.is<StundenplanPdfDownloading>()) return "Downloading";
  if (s.is<StundenplanPdfDownloaded>())
    return "Downloaded(" + s.as<StundenplanPdfDownloaded>().path.filename().string() + ")";
  if (s.is<StundenplanPdfDownloadError>())
    return "DownloadError(" + journey::errorKind(s.as<StundenplanPdfDownloadError>().error) + ")";
  return "?";
}

StundenplanFixture::StundenplanFixture() {
  timetableReply_ = testing::jsonReply(200, weekJson().dump());
  pdfReply_ = testing::reply(200, "application/pdf", kPdfBytes);
  // The lambdas return the member as it stands at each request, not a copy taken here.
  server_.on(kTimetablePath, [this](const testing::RecordedRequest&) { return timetableReply_; });
  server_.on(kPdfPath, [this](const testing::RecordedRequest&) { return pdfReply_; });
}

}  // namespace pennalo::stundenplan_testing
