#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <utility>
#include <vector>

// Texts as exec and posix_spawn take them (a program's arguments, or "NAME=value" lines): owned copies and the
// null-terminated array of pointers into them. Built before a fork, so that the child allocates nothing. Not
// copyable or movable: the pointers point into its own strings.
class ListaExec
{
public:
    explicit ListaExec (std::vector<std::string> textosIn)
        : textos (std::move (textosIn))
    {
        punteros.reserve (textos.size() + 1);
        for (auto& t : textos)
            punteros.push_back (t.data());
        punteros.push_back (nullptr);
    }

    explicit ListaExec (const juce::StringArray& textosIn)
        : ListaExec (comoTextos (textosIn))
    {
    }

    // A program and its arguments.
    ListaExec (const juce::String& programa, const juce::StringArray& argumentos)
        : ListaExec (comoTextos (programa, argumentos))
    {
    }

    ListaExec (const ListaExec&) = delete;
    ListaExec& operator= (const ListaExec&) = delete;

    char** datos()                  { return punteros.data(); }
    const char* primero() const     { return textos.empty() ? nullptr : textos.front().c_str(); }

private:
    static std::vector<std::string> comoTextos (const juce::StringArray& t, std::vector<std::string> r = {})
    {
        for (const auto& s : t)
            r.push_back (s.toStdString());
        return r;
    }

    static std::vector<std::string> comoTextos (const juce::String& primero, const juce::StringArray& resto)
    {
        return comoTextos (resto, { primero.toStdString() });
    }

    std::vector<std::string> textos;
    std::vector<char*> punteros;
};
