# The Windows build (cmake/mingw-w64.cmake, scripts/windows/build.sh): Windows 10 API, no
# min/max macros, and every executable linked statically (C++ runtime, threads, Qt,
# QScintilla) so that it loads only the system's DLLs.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 NOMINMAX)
add_link_options(-static -static-libgcc -static-libstdc++)
# QScintilla's static library prints through Qt Print Support.
find_package(Qt6 REQUIRED COMPONENTS PrintSupport)
set_property(TARGET QScintilla::QScintilla PROPERTY INTERFACE_LINK_LIBRARIES Qt6::Widgets Qt6::PrintSupport)
