/*
 * Supplies the single process-wide creation lock, made on first use.
 */
#include "IPlugCreation.h"

namespace iplug
{

WDL_Mutex& CreationMutex()
{
  static WDL_Mutex sMutex;
  return sMutex;
}

} // namespace iplug
