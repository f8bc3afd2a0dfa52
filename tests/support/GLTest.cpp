/*
 * Creates the GL context before each test and destroys it afterwards.
 */
#include "GLTest.h"

namespace kv248::test {

void GLTest::SetUp()
{
    context_ = std::make_unique<TestGLContext>();
    ASSERT_TRUE(context_->valid()) << "GL context: " << context_->error();
}

void GLTest::TearDown()
{
    context_.reset();
}

} // namespace kv248::test
