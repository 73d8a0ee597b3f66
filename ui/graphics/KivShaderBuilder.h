// KivShaderBuilder: assembles a framework shader program from texts in the framework's portable
// dialect (translated to GLSL 3), with its vertex attributes (name and float count) and its uniforms
// (each tagged with a kind that a parameter record sets); KivPrimitiveShaderProgram is built with it.
#pragma once

#include <juce_opengl/juce_opengl.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace juce
{

/** UniformIdT is an enumeration of uniform kinds; ParamsT provides
    `void set(OpenGLShaderProgram::Uniform&, UniformIdT) const`, which sets one uniform of its kind.
    Render thread, context current. */
template <typename UniformIdT, typename ParamsT> class KivShaderBuilder
{
  public:
    using UniformId = UniformIdT;
    using Params = ParamsT;

    enum ShaderType : int
    {
        vertexShader = 0,
        fragmentShader = 1
    };

    virtual ~KivShaderBuilder() = default;

    /** A framework string of the bytes: below 128 as they are, higher bytes as the Latin-1
        characters of the same value. */
    static String toFrameworkString(const std::string& source)
    {
        String text;
        text.preallocateBytes(source.size() + 1);
        for (const char byte : source)
            text += juce_wchar(static_cast<unsigned char>(byte));
        return text;
    }

    /** Translates source to GLSL 3 (vertex: 0, fragment: 1) and adds it to program; any other type
        adds nothing. Whether the framework accepted it is for the caller's link to tell. */
    void addShader(OpenGLShaderProgram& program, std::string source, int type)
    {
        const auto text = toFrameworkString(source);
        if (type == vertexShader)
            program.addVertexShader(OpenGLHelpers::translateVertexShaderToV3(text));
        else if (type == fragmentShader)
            program.addFragmentShader(OpenGLHelpers::translateFragmentShaderToV3(text));
    }

    /** A vertex attribute of floatCount floats, in the order of the vertex layout. */
    void addAttribute(std::string name, unsigned floatCount)
    {
        attributes.emplace_back(std::move(name), floatCount);
        floatsPerVertex += floatCount;
    }

    /** Links program and looks up the attributes (in order) and the named uniforms; false when the
        link failed. */
    bool link(OpenGLShaderProgram& program,
              const std::vector<std::pair<std::string, UniformId>>& uniformNames)
    {
        if (!program.link())
            return false;
        attributeLocations.clear();
        for (const auto& [name, floats] : attributes)
            attributeLocations.emplace_back(gl::glGetAttribLocation(program.getProgramID(), name.c_str()),
                                            floats);
        uniforms.clear();
        for (const auto& [name, id] : uniformNames)
            uniforms.emplace_back(std::make_unique<OpenGLShaderProgram::Uniform>(program, name.c_str()), id);
        return true;
    }

    /** Sets every uniform from params, by its kind. */
    void setUniforms(const Params& params) const
    {
        for (const auto& [uniform, id] : uniforms)
            params.set(*uniform, id);
    }

    std::vector<std::pair<std::string, unsigned>> attributes;
    unsigned floatsPerVertex = 0;
    std::vector<std::pair<GLint, unsigned>> attributeLocations;
    std::vector<std::pair<std::unique_ptr<OpenGLShaderProgram::Uniform>, UniformId>> uniforms;
};

/** A program for coloured primitives, kept as an associated object of the OpenGL context. */
class KivPrimitiveShaderProgram : public ReferenceCountedObject
{
  public:
    /** The kinds of uniform a primitive program takes. */
    enum class UniformId : int
    {
        rectangle = 0,   ///< a further rectangle (x, y, width, height)
        drawRegion = 1,  ///< where the primitives are drawn (x, y, width, height)
        viewportSize = 2 ///< the viewport's width and height
    };

    /** The uniform values of one draw. */
    struct Params
    {
        Rectangle<float> rectangle;
        Rectangle<float> drawRegion;
        Point<float> viewportSize;

        void set(OpenGLShaderProgram::Uniform& uniform, UniformId id) const
        {
            const auto setRect = [&uniform](const Rectangle<float>& r)
            { uniform.set(r.getX(), r.getY(), r.getWidth(), r.getHeight()); };
            switch (id)
            {
            case UniformId::rectangle:
                setRect(rectangle);
                break;
            case UniformId::drawRegion:
                setRect(drawRegion);
                break;
            case UniformId::viewportSize:
                uniform.set(viewportSize.x, viewportSize.y);
                break;
            }
        }
    };

    class ShaderBuilder : public KivShaderBuilder<UniformId, Params>
    {
    };

    explicit KivPrimitiveShaderProgram(OpenGLContext& context) : program(context) {}

    OpenGLShaderProgram program;
    ShaderBuilder builder;
};

} // namespace juce
