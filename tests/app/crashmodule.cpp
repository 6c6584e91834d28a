// A library only the crash helper loads (at run time), so a report that lists
// it lists the modules of the crashed process, not of the process reading it.
extern "C" __attribute__((visibility("default"), noinline)) void crashInModule()
{
    volatile int *volatile target = nullptr;
    *target = 2;
}
