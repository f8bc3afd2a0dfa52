/*
 * Keeps a set of material values that the setters change and render sends to GL for front faces,
 * so a change shows from the next render on.
 */
#include "kv248/scene/Material.h"

#include <GL/gl.h>

#include "kv248/platform/ConsoleLines.h"

namespace kv248 {

Material::Material()
    : ambient(0.11f, 0.06f, 0.11f, 1.0f),
      diffuse(0.43f, 0.47f, 0.54f, 1.0f),
      specular(0.33f, 0.33f, 0.52f, 1.0f),
      emission(0.0f, 0.0f, 0.0f, 0.0f),
      shininess(10.0f)
{
}

void Material::render(float)
{
    glMaterialfv(GL_FRONT, GL_AMBIENT, ambient.ptr());
    glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse.ptr());
    glMaterialfv(GL_FRONT, GL_SPECULAR, specular.ptr());
    glMaterialfv(GL_FRONT, GL_EMISSION, emission.ptr());
    // GL takes an exponent from 0 to 128 and refuses others with GL_INVALID_VALUE, keeping the old
    // one.
    glMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
}

void Material::update(float)
{
    detail::writeOutputLine("Updating a Material ");
}

void Material::setAmbient(Vec4 ambient)
{
    this->ambient = ambient;
}

void Material::setDiffuse(Vec4 diffuse)
{
    this->diffuse = diffuse;
}

void Material::setSpecular(Vec4 specular)
{
    this->specular = specular;
}

void Material::setEmission(Vec4 emission)
{
    this->emission = emission;
}

// The argument type picks the overload: a float lands here, a Vec4 sets the colour.
void Material::setAmbient(float shininess)
{
    this->shininess = shininess;
}

} // namespace kv248
