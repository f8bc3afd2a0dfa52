/*
 * A named group node whose update writes one line of text and whose render does nothing.
 */
#include "kv248/scene/DummyObject.h"

#include <utility>

#include "kv248/platform/ConsoleLines.h"

namespace kv248 {

DummyObject::DummyObject(std::string name) : name(std::move(name))
{
}

void DummyObject::render(float)
{
}

void DummyObject::update(float)
{
    detail::writeOutputLine("Updating [" + name + "] scene object ");
}

} // namespace kv248
