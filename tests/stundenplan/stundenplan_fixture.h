// The timetable's test bed, shared by the holder and the UI tests: the
// journey test bed (box store, loopback HTTPS server) with the server's
// timetable and PDF endpoints, one account with its reference lists, a week
// and a substitution plan whose first day pairs with the week's Monday.
//
// The account "anna" (token "tok-anna") has the subjects M (1), D (2), E (3)
// and PH (6), of which M, D and E are personal; the teachers Bergmann (1)
// and Hofmann (2); the rooms A101 (1) and A104 (2). Monday 14.12.2026:
//   1 M  Bergmann A101   plan: "1 - 2" M cancelled, room "---"
//   2 M  Bergmann A101   (the same entry: lesson numbers are not compared)
//   3 D  Hofmann  A104   plan: room change to B201
//   4 PH unknown teacher and room (ids 99)   plan: PH cancelled (not personal)
//   5 E  Hofmann  A104   plan: E cancelled without a room
// Tuesday has two lessons without plan entries, Wednesday none at all.
#pragma once

#include <string>

#include "data/api/models/vertretungsplan_result.h"
#include "data/pennalomodels/pennalo_user.h"
#include "data/state/stundenplan/stundenplan_state.h"
#include "data/state/stundenplan_pdf/stundenplan_pdf_state.h"
#include "journey_fixture.h"

namespace pennalo::stundenplan_testing {

inline constexpr const char* kTimetablePath = "/api/pennalo/v3/index.php/stundenplan";
inline constexpr const char* kPdfPath = "/api/pennalo/v3/index.php/stundenplan/pdf";
inline constexpr const char* kPlanPath = "/api/pennalo/v3/index.php/vertretungsplan";
inline constexpr const char* kPdfBytes = "%PDF-1.4\n% Stundenplan\n%%EOF\n";

// The account described above, as the server sends it.
PennaloUser anna();
// The week described above, as the server's JSON.
Json weekJson();
// The plan described above (unfiltered); its first day is Monday 14.12.2026.
VertretungsplanResult plan();

std::string describeStundenplan(const StundenplanState& s);
std::string describePdf(const StundenplanPdfState& s);

class StundenplanFixture : public journey::JourneyFixture {
 protected:
  StundenplanFixture();

  // How the server answers the timetable and the PDF.
  testing::CannedReply timetableReply_;
  testing::CannedReply pdfReply_;
};

}  // namespace pennalo::stundenplan_testing
