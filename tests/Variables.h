/*
 * Each change first records the variable's prior state in a map, and the destructor writes that
 * map back to the process environment, so the object must outlive the code that reads the changed
 * values.
 */
#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

// Sets or removes environment variables for one test and puts the old values back afterwards.
class Variables
{
public:
    ~Variables()
    {
        for (const auto& [nombre, valor] : previas)
        {
            if (valor)
                ::setenv (nombre.c_str(), valor->c_str(), 1);
            else
                ::unsetenv (nombre.c_str());
        }
    }

    void poner (const std::string& nombre, const std::string& valor)
    {
        recordar (nombre);
        ::setenv (nombre.c_str(), valor.c_str(), 1);
    }

    void quitar (const std::string& nombre)
    {
        recordar (nombre);
        ::unsetenv (nombre.c_str());
    }

private:
    void recordar (const std::string& nombre)
    {
        // Only the first change to a name records: after A is set to 1 and then 2, the map still
        // holds what A had before both.
        if (previas.count (nombre) == 0)
        {
            const char* v = std::getenv (nombre.c_str());
            // nullopt marks a variable that did not exist, so the destructor removes it rather
            // than leaving it empty.
            previas[nombre] = v != nullptr ? std::optional<std::string> (v) : std::nullopt;
        }
    }

    std::map<std::string, std::optional<std::string>> previas;
};
