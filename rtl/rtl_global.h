#pragma once

// Export macro of the shared runtime: both deliverables link this one library
// so that its process-wide state (class registry, error report) exists once.
#if defined(_WIN32)
#if defined(MORVASK_RTL_BUILD)
#define RTL_EXPORT __declspec(dllexport)
#else
#define RTL_EXPORT __declspec(dllimport)
#endif
#else
#define RTL_EXPORT __attribute__((visibility("default")))
#endif
