# Turns the early-user data file into a C++ table.
#   cmake -DINPUT=early_users.txt -DOUTPUT=early_users_data.cc -DCOUNT=22 -P early_users.cmake
# One user name per line; blank lines and "#" comments are skipped. The list
# must hold exactly COUNT distinct names of printable ASCII without blanks,
# quotes, semicolons or backslashes (they become C++ string literals).
cmake_minimum_required(VERSION 3.20)
file(STRINGS "${INPUT}" lines ENCODING UTF-8)
set(names)
foreach(line IN LISTS lines)
  string(STRIP "${line}" name)
  if(name STREQUAL "" OR name MATCHES "^#")
    continue()
  endif()
  if(NOT name MATCHES "^[!-~]+$" OR name MATCHES "[;\"'\\\\]")
    message(FATAL_ERROR "${INPUT}: user name '${name}' has characters other than printable ASCII "
                        "without blanks, quotes, semicolons and backslashes")
  endif()
  if(name IN_LIST names)
    message(FATAL_ERROR "${INPUT}: user name '${name}' is listed twice")
  endif()
  list(APPEND names "${name}")
endforeach()
list(LENGTH names count)
if(NOT count EQUAL COUNT)
  message(FATAL_ERROR "${INPUT}: ${count} user names, expected ${COUNT} (the excluded name first)")
endif()

set(body "")
foreach(name IN LISTS names)
  string(APPEND body "    \"${name}\",\n")
endforeach()
set(content "// Generated from ${INPUT} by early_users.cmake. Do not edit.
#include <array>
#include <string_view>

#include \"helper/helper.h\"

namespace pennalo {

extern const std::array<std::string_view, Helper::kEarlyUserListSize> kEarlyUserList;
const std::array<std::string_view, Helper::kEarlyUserListSize> kEarlyUserList = {
${body}};

}  // namespace pennalo
")
file(WRITE "${OUTPUT}.tmp" "${content}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
