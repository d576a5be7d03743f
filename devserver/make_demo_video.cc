// Build-time tool: writes a short Ogg/Theora test video for the demo site.
//   make_demo_video OUTPUT PATTERN
// PATTERN is a videotestsrc pattern name (e.g. smpte, ball). When an element is
// missing or the encoding fails it prints a warning, writes nothing and still
// exits 0: the videos are an extra of the demo site, never a reason for a
// failed build.
#include <gst/gst.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s OUTPUT PATTERN\n", argv[0]);
    return 2;
  }
  gst_init(nullptr, nullptr);
  for (const char* element : {"videotestsrc", "theoraenc", "oggmux", "filesink"}) {
    GstElementFactory* factory = gst_element_factory_find(element);
    if (factory == nullptr) {
      std::fprintf(stderr, "make_demo_video: GStreamer element %s missing; no demo video\n",
                   element);
      return 0;
    }
    gst_object_unref(factory);
  }
  std::string output = argv[1];
  std::string part = output + ".part";
  gchar* location = g_strescape(part.c_str(), nullptr);
  std::string description = std::string("videotestsrc num-buffers=60 pattern=") + argv[2] +
                            " ! video/x-raw,width=320,height=180,framerate=20/1"
                            " ! videoconvert ! theoraenc ! oggmux ! filesink location=\"" +
                            location + "\"";
  g_free(location);

  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  if (pipeline == nullptr) {
    std::fprintf(stderr, "make_demo_video: %s; no demo video\n", error->message);
    g_error_free(error);
    return 0;
  }
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* message = gst_bus_timed_pop_filtered(
      bus, 60 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  bool ok = message != nullptr && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
  if (message != nullptr && !ok) {
    GError* err = nullptr;
    gst_message_parse_error(message, &err, nullptr);
    std::fprintf(stderr, "make_demo_video: %s\n", err ? err->message : "error");
    if (err) g_error_free(err);
  }
  if (message != nullptr) gst_message_unref(message);
  gst_object_unref(bus);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  if (!ok || std::rename(part.c_str(), output.c_str()) != 0) {
    std::remove(part.c_str());
    std::fprintf(stderr, "make_demo_video: encoding %s failed; no demo video\n", output.c_str());
    return 0;
  }
  return 0;
}
