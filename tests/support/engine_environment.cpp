// Builds the engine's tables once before any test runs, and ends the search
// threads a test may have started before the process ends.
#include <gtest/gtest.h>

#include "smp/pool.h"
#include "uci/startup.h"

namespace {

class EngineEnvironment : public ::testing::Environment {
public:
    void SetUp() override { tarvesk::initializeEngine(); }
    void TearDown() override { tarvesk::endThreads(); }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

}  // namespace
