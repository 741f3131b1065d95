// fontconfig keeps the configuration and font sets that Pango loads through it until the process
// ends, on purpose (freeing them would cost every program start); LeakSanitizer would report them
// in every program that measures or draws text. Weak, so that a program can give its own list.
// QuickDraw's text (platform/carbon/QuickDraw.cpp) gives the same list the same way: a program
// with both keeps whichever the linker meets first, so the two must stay the same.

extern "C" __attribute__((weak)) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
