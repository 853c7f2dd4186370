#pragma once

// Part of the AAX-shaped layer (see AAX.h): the host's assertion and trace service. The host
// installs its services once for the process; without them nothing is reported or logged.
//
// Threads: Set runs on the host's thread before it registers the plug-in or makes instances
// (and again, with null, after it is done); the reports may come from any thread and read the
// installed pointer atomically. The host's service must accept calls from any thread.

#include "AAX.h"

class AAX_IHostServices
{
public:
  virtual ~AAX_IHostServices() = default;
  // A failed check: source file, line, the check's text and flags (AAX_eAssertFlags_Report).
  virtual void HandleAssertFailure(const char* file, std::int32_t line, const char* note, std::int32_t flags) = 0;
  // A line of the plug-in's log.
  virtual void Trace(const char* message) = 0;
};

class AAX_CHostServices
{
public:
  static void Set(AAX_IHostServices* services);
  static AAX_IHostServices* Get();

  static void HandleAssertFailure(const char* file, std::int32_t line, const char* note, std::int32_t flags);
  // printf-style; the text is cut at 1023 characters.
  static void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
};

// Reports a failed check to the host with this file, line and the check's text; never stops.
#define AAX_ASSERT(condition)                                                                                          \
  do                                                                                                                   \
  {                                                                                                                    \
    if (!(condition))                                                                                                  \
      AAX_CHostServices::HandleAssertFailure(__FILE__, __LINE__, #condition, AAX_eAssertFlags_Report);                 \
  } while (false)
