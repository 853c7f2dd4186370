// The AAX-shaped layer's own code: result names, the checked result, the host-service reports,
// the registration entry and the editor object's tie to its instance.

#include "AAX_CEffectGUI.h"
#include "AAX_Exception.h"
#include "AAX_HostServices.h"
#include "AAX_Interfaces.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <exception>

// Codes without a name give null, which ResultText uses to print the value alone.
const char* AAX_ResultName(AAX_Result result)
{
  switch (result)
  {
  case AAX_SUCCESS: return "AAX_SUCCESS";
  case AAX_ERROR_NULL_OBJECT: return "AAX_ERROR_NULL_OBJECT";
  case AAX_ERROR_INVALID_CHUNK_INDEX: return "AAX_ERROR_INVALID_CHUNK_INDEX";
  case AAX_ERROR_INVALID_CHUNK_ID: return "AAX_ERROR_INVALID_CHUNK_ID";
  case AAX_ERROR_UNKNOWN_EXCEPTION: return "AAX_ERROR_UNKNOWN_EXCEPTION";
  default: return nullptr;
  }
}

namespace
{
std::string ResultText(AAX_Result result)
{
  const char* name = AAX_ResultName(result);
  const std::string value = std::to_string(result);
  // A named code reads as its name followed by the value in parentheses.
  return name != nullptr ? std::string(name) + " (" + value + ")" : value;
}

// Atomic because reports may come from any thread while Set runs on the host's thread; Set's
// release store pairs with Get's acquire load.
std::atomic<AAX_IHostServices*> gHostServices{nullptr};
} // namespace

AAX::Exception::ResultError::ResultError(AAX_Result result) : std::runtime_error(ResultText(result)), mResult(result)
{
}

void AAX_CheckedResult::Check(AAX_Result result)
{
  if (result == AAX_SUCCESS)
    return;
  // The error is built before logging so that the logged text matches the thrown one.
  AAX::Exception::ResultError error(result);
  AAX_CHostServices::Trace("AAX_CheckedResult - throwing %s", error.what());
  throw error;
}

void AAX_CHostServices::Set(AAX_IHostServices* services)
{
  gHostServices.store(services, std::memory_order_release);
}

AAX_IHostServices* AAX_CHostServices::Get()
{
  return gHostServices.load(std::memory_order_acquire);
}

void AAX_CHostServices::HandleAssertFailure(const char* file, std::int32_t line, const char* note, std::int32_t flags)
{
  if (AAX_IHostServices* services = Get())
    services->HandleAssertFailure(file, line, note, flags);
}

void AAX_CHostServices::Trace(const char* format, ...)
{
  AAX_IHostServices* services = Get();
  if (services == nullptr)
    return;
  // vsnprintf truncates longer text, leaving at most 1023 characters and the terminator.
  char message[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  services->Trace(message);
}

AAX_Result AAXRegisterPlugin(AAX_ICollection* collection, AAX_Result (*describe)(AAX_ICollection*))
{
  // A missing describe function is answered like a missing collection, with no call made.
  if (collection == nullptr || describe == nullptr)
    return AAX_ERROR_NULL_OBJECT;
  try
  {
    // A non-success result is logged by Check and then logged again by the handler below.
    AAX_CheckedResult::Check(describe(collection));
    return AAX_SUCCESS;
  }
  catch (const AAX::Exception::ResultError& e)
  {
    AAX_CHostServices::Trace("AAXRegisterPlugin exception caught: %s", e.what());
    return e.Result();
  }
  catch (const std::exception& e)
  {
    AAX_CHostServices::Trace("AAXRegisterPlugin exception caught: %s", e.what());
    return AAX_ERROR_UNKNOWN_EXCEPTION;
  }
  catch (...)
  {
    AAX_CHostServices::Trace("AAXRegisterPlugin exception caught: unknown");
    return AAX_ERROR_UNKNOWN_EXCEPTION;
  }
}

AAX_Result AAX_CEffectGUI::Initialize(AAX_CEffectParameters* effectParameters)
{
  if (effectParameters == nullptr)
    return AAX_ERROR_NULL_OBJECT;
  mEffectParameters = effectParameters;
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectGUI::Uninitialize()
{
  // The instance link is cleared even when deleting the view contents fails, and that failure is
  // still returned.
  const AAX_Result result = DeleteViewContents();
  mEffectParameters = nullptr;
  return result;
}
