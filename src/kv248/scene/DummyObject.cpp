/*
 * Gives a scene group a name that it prints on update, while drawing stays empty.
 */
#include "kv248/scene/DummyObject.h"

#include <iostream>
#include <utility>

namespace kv248 {

DummyObject::DummyObject(std::string name) : name(std::move(name))
{
}

void DummyObject::render(float)
{
}

void DummyObject::update(float)
{
    std::cout << "Updating [" << name << "] scene object " << std::endl;
}

} // namespace kv248
