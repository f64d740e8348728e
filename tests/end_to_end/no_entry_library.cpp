// A shared library that is not a plug-in: it exports a function, but not the
// entry point, for the stand-in host to refuse.
extern "C" int QuorlinTestsNotAPlugin() { return 1; }
