/* libpennalo_app.so is made of its static parts (lib/CMakeLists.txt); this
   file only gives the shared library a source of its own. */
