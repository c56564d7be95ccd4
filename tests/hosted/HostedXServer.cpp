// The hosted editor tests' connection to the tests' X server, opened before any test runs.
#include "HostedEditorSupport.h"

using namespace ysmer;

namespace
{
class XServerEnvironment : public testing::Environment
{
public:
    void SetUp() override { connection = std::make_unique<x11::Connection>(); }
    void TearDown() override { connection.reset(); }

    static inline std::unique_ptr<x11::Connection> connection;
};

[[maybe_unused]] const auto* const xServerEnvironment =
    testing::AddGlobalTestEnvironment (new XServerEnvironment);
} // namespace

x11::Connection& ysmer::test::xServer()
{
    return *XServerEnvironment::connection;
}
