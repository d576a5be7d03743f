// The states of MoodleCoursesCubit. They compare by identity: every emitted
// state reaches the listeners, so a second download shows its mascot again.
#pragma once

#include <utility>
#include <vector>

#include "async/state.h"
#include "data/errors/pennalo_error.h"
#include "data/pennalomodels/moodle_course.h"

namespace pennalo {

class MoodleCoursesState : public async::State {};

// Nothing loaded yet.
class MoodleCoursesInitial : public MoodleCoursesState {};

// A download is running.
class MoodleCoursesDownloading : public MoodleCoursesState {};

// The course list, from the server or from the account's cache.
class MoodleCoursesDownloaded : public MoodleCoursesState {
 public:
  explicit MoodleCoursesDownloaded(std::vector<MoodleCourse> courses)
      : courses(std::move(courses)) {}
  const std::vector<MoodleCourse> courses;
};

// The server keeps no Moodle credentials for this account.
class MoodleCoursesMissingCredentials : public MoodleCoursesState {};

// Any other failure.
class MoodleCoursesDownloadError : public MoodleCoursesState {
 public:
  explicit MoodleCoursesDownloadError(PennaloErrorPtr error) : error(std::move(error)) {}
  const PennaloErrorPtr error;
};

}  // namespace pennalo
