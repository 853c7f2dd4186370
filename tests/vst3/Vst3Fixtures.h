#pragma once

// Test fixtures shared by the VST3 suites: the module entered and its factory, and on top of
// that one initialized instance.

#include "Vst3TestHost.h"

#include <gtest/gtest.h>

#include <memory>

namespace qvtest
{

class FactoryFixture : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(mModule.Enter());
    mFactory = mModule.Factory();
    ASSERT_NE(mFactory, nullptr);
  }
  void TearDown() override
  {
    if (mFactory)
      mFactory->release();
    mModule.Exit();
  }

  Module mModule;
  IPluginFactory* mFactory = nullptr;
};

class InstanceFixture : public FactoryFixture
{
protected:
  void SetUp() override
  {
    FactoryFixture::SetUp();
    if (mFactory)
      mInstance = std::make_unique<Instance>(mFactory);
  }
  void TearDown() override
  {
    mInstance.reset();
    FactoryFixture::TearDown();
  }

  std::unique_ptr<Instance> mInstance;
};

} // namespace qvtest
