#pragma once

// Part of the AAX-shaped layer (see AAX.h): the exception that a failed host call becomes, and
// AAX_CheckedResult, which turns a result that is not AAX_SUCCESS into that exception after
// logging it through the host's trace service.
//
// Threads: whichever thread makes the host call; nothing is shared.

#include "AAX.h"

#include <stdexcept>
#include <string>

namespace AAX::Exception
{

// A host call answered with a result other than AAX_SUCCESS. Its text is the code's name and
// value, "AAX_ERROR_NULL_OBJECT (-20004)", or the value alone for a code without a name.
class ResultError : public std::runtime_error
{
public:
  explicit ResultError(AAX_Result result);
  AAX_Result Result() const { return mResult; }

private:
  AAX_Result mResult;
};

} // namespace AAX::Exception

// Holds a result; storing one that is not AAX_SUCCESS logs "AAX_CheckedResult - throwing <text>"
// through the host's trace service and throws AAX::Exception::ResultError.
class AAX_CheckedResult
{
public:
  AAX_CheckedResult() = default;
  AAX_CheckedResult(AAX_Result result) { Check(result); } // NOLINT: converts like a result
  AAX_CheckedResult& operator=(AAX_Result result)
  {
    Check(result);
    return *this;
  }

  static void Check(AAX_Result result);
};
