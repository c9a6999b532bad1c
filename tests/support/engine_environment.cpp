// Builds the engine's tables once before any test runs.
#include <gtest/gtest.h>

#include "uci/startup.h"

namespace {

class EngineEnvironment : public ::testing::Environment {
public:
    void SetUp() override { tarvesk::initializeEngine(); }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

}  // namespace
