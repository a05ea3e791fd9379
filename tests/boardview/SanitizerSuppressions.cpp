// What the sanitizers should not blame on the panels. The runtimes look these
// hooks up by name; no toolchain header declares both, so they are declared here.
extern "C" const char* __tsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions();

// Qt converts and scales large images on its own thread pool and synchronises it
// inside the uninstrumented Qt libraries, which the thread sanitizer cannot see;
// races whose stacks lie in Qt are Qt's own. Races in our code still report.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libQt6Core.so\n"
           "race:libQt6Gui.so\n"
           "race:libQt6Widgets.so\n";
}

// fontconfig keeps its configuration for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
