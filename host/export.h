#pragma once

// The one symbol the library exports; everything else is hidden.
#if defined(_WIN32)
#define QUORLIN_EXPORT __declspec(dllexport)
#else
#define QUORLIN_EXPORT __attribute__((visibility("default")))
#endif
