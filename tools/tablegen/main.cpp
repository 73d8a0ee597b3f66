// quandrel-tablegen SET OUTPUT: writes the named table set as C++ source. The build runs it for
// every set a library compiles, so the tables always match the generator that made them.
#include "tools/tablegen/TableSet.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: quandrel-tablegen SET OUTPUT\n");
        return 2;
    }
    const auto* entry = quandrel::tablegen::findTableSet (argv[1]);
    if (entry == nullptr)
    {
        std::fprintf (stderr, "quandrel-tablegen: no table set named %s\n", argv[1]);
        return 2;
    }
    try
    {
        const std::string path = argv[2], temporary = path + ".part";
        {
            std::ofstream out (temporary, std::ios::binary | std::ios::trunc);
            quandrel::tablegen::writeTableSet (entry->build(), entry->name, out);
            out.close();
            if (! out)
                throw std::runtime_error ("cannot write " + temporary);
        }
        if (std::rename (temporary.c_str(), path.c_str()) != 0)
            throw std::runtime_error ("cannot replace " + path);
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "quandrel-tablegen: %s\n", e.what());
        return 1;
    }
    return 0;
}
