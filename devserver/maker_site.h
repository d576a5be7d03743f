// The maker's small web site under /site/ on the API port: the privacy
// statement and the terms of use (at /site/datenschutz and
// /site/nutzungsbedingungen, and at /site/pennalo/datenschutz.html and
// /site/pennalo/nutzungsbedingungen.html), the contact picture
// (/site/kontakt.png), the Moodle picture of the credentials card
// (/site/moodle.png), the two demo videos (/site/videos/quark-quark.ogv and
// /site/videos/anselm-korvin.ogv, when they were generated at build time), a
// file for the Moodle course pages' external link (/site/dateien/schulordnung.pdf),
// and stand-ins for the school's intranet (/site/intranet/, with
// /site/intranet/linuxmuster-default/) and web site (/site/schule/).
// Public: no client key, no token.
#pragma once

#include <libsoup/soup.h>

#include <string>

#include "server_context.h"

namespace pennalo::devserver {

// `subpath`: the request path after "/site" ("" or starting with "/").
void handleSite(const ServerContext& context, SoupServerMessage* msg, const std::string& subpath);

}  // namespace pennalo::devserver
