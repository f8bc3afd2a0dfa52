#include "kv248/scene/Light.h"

#include <GL/gl.h>

#include "kv248/platform/ConsoleLines.h"

namespace kv248 {

Light::Light()
    : ambient(0.0f, 0.0f, 0.0f, 1.0f),
      diffuse(1.0f, 1.0f, 1.0f, 1.0f),
      specular(1.0f, 1.0f, 1.0f, 1.0f),
      position(0.0f, 0.0f, 0.0f, 0.0f),
      number(0)
{
}

void Light::render(float)
{
    // Unsigned arithmetic: any stored number gives some enum (GL refuses the
    // ones it does not offer), never a signed overflow.
    const GLenum light = GL_LIGHT0 + static_cast<GLenum>(number);
    glLightfv(light, GL_AMBIENT, ambient.ptr());
    glLightfv(light, GL_DIFFUSE, diffuse.ptr());
    glLightfv(light, GL_SPECULAR, specular.ptr());
    glLightfv(light, GL_POSITION, position.ptr());
    glEnable(GL_LIGHTING);
    glEnable(light);
}

void Light::update(float)
{
    detail::writeOutputLine("Updating a Light ");
}

void Light::setAmbient(Vec4 ambient)
{
    this->ambient = ambient;
}

void Light::setDiffuse(Vec4 diffuse)
{
    this->diffuse = diffuse;
}

void Light::setSpecular(Vec4 specular)
{
    this->specular = specular;
}

void Light::setPosition(Vec4 position)
{
    this->position = position;
}

void Light::setNumber(int number)
{
    this->number = number;
}

} // namespace kv248
