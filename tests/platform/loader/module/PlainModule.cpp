// A shared module with nothing that keeps it loaded (no unique symbols, no thread): the loader unmaps
// it at its last dlclose unless something asks it to stay.
extern "C" __attribute__((visibility("default"))) int plainModuleAnswer()
{
    return 42;
}
