#include "kv248/scene/Model.h"

#include "kv248/platform/ConsoleLines.h"

namespace kv248 {

Model::Model(std::string name) : modelData(std::make_unique<Model_3DS>())
{
    // Load may shorten the characters (quote stripping): they are this copy's.
    modelData->Load(name.data());
}

Model::~Model() = default;

void Model::render(float)
{
    modelData->Draw();
}

void Model::update(float)
{
    detail::writeOutputLine("Updating a Model ");
}

Model_3DS* Model::getModel()
{
    return modelData.get();
}

} // namespace kv248
