#pragma once

#include <juce_core/juce_core.h>

#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// What a JSON text's numbers are, found without the code under test: the number tokens outside strings in
// the order they appear, and the numbers of a parsed value in the same order. A test compares the two to
// show that a value read is the number the text spells, as from_chars reads it.
namespace numeros_json
{
    // Every run of number characters that starts with '-' or a digit outside a string (quotes " or ', with
    // backslash escapes), in order.
    inline std::vector<std::string> delTexto (std::string_view t)
    {
        std::vector<std::string> r;
        for (size_t i = 0; i < t.size();)
        {
            const char c = t[i];
            if (c == '"' || c == '\'')
            {
                for (++i; i < t.size() && t[i] != c; ++i)
                    if (t[i] == '\\')
                        ++i;
                ++i;
                continue;
            }
            if (c == '-' || (c >= '0' && c <= '9'))
            {
                const size_t inicio = i;
                while (i < t.size() && std::strchr ("0123456789+-.eE", t[i]) != nullptr && t[i] != '\0')
                    ++i;
                r.emplace_back (t.substr (inicio, i - inicio));
                continue;
            }
            ++i;
        }
        return r;
    }

    // The numbers of `v` in document order (an object's properties in the order they were read).
    inline void delValor (const juce::var& v, std::vector<double>& r)
    {
        if (const auto* lista = v.getArray())
        {
            for (const auto& x : *lista)
                delValor (x, r);
        }
        else if (auto* objeto = v.getDynamicObject())
        {
            for (const auto& p : objeto->getProperties())
                delValor (p.value, r);
        }
        else if (v.isInt() || v.isInt64() || v.isDouble())
        {
            r.push_back (static_cast<double> (v));
        }
    }

    inline std::vector<double> delValor (const juce::var& v)
    {
        std::vector<double> r;
        delValor (v, r);
        return r;
    }

    // How many object keys the text writes (a string followed by ':'), and how many properties the parsed
    // value holds. JUCE keeps a repeated key once, at its first place with its last value, so the numbers of
    // the two sides line up in order only when these agree.
    inline size_t clavesDelTexto (std::string_view t)
    {
        size_t n = 0;
        for (size_t i = 0; i < t.size();)
        {
            const char c = t[i];
            if (c != '"' && c != '\'')
            {
                ++i;
                continue;
            }
            for (++i; i < t.size() && t[i] != c; ++i)
                if (t[i] == '\\')
                    ++i;
            ++i;
            size_t j = i;
            while (j < t.size() && (t[j] == ' ' || t[j] == '\t' || t[j] == '\n' || t[j] == '\r'))
                ++j;
            if (j < t.size() && t[j] == ':')
                ++n;
        }
        return n;
    }

    inline size_t clavesDelValor (const juce::var& v)
    {
        size_t n = 0;
        if (const auto* lista = v.getArray())
            for (const auto& x : *lista)
                n += clavesDelValor (x);
        else if (auto* objeto = v.getDynamicObject())
            for (const auto& p : objeto->getProperties())
                n += 1 + clavesDelValor (p.value);
        return n;
    }

    // The token's value as from_chars reads it (the token must be a whole number there).
    inline bool valor (const std::string& token, double& d)
    {
        const auto r = std::from_chars (token.data(), token.data() + token.size(), d);
        return r.ec == std::errc() && r.ptr == token.data() + token.size();
    }

    // The same double, bit for bit, except that an integer's zero has no sign (JUCE reads "-0" as int 0).
    inline bool mismo (double a, double b)
    {
        return std::memcmp (&a, &b, sizeof (double)) == 0 || (a == 0.0 && b == 0.0);
    }

    // The same value: the same structure and keys in the same order, texts and booleans equal, and numbers
    // the same double (as mismo) of the same kind (double, or integer).
    inline bool mismoValor (const juce::var& a, const juce::var& b)
    {
        if (const auto* la = a.getArray())
        {
            const auto* lb = b.getArray();
            if (lb == nullptr || la->size() != lb->size())
                return false;
            for (int i = 0; i < la->size(); ++i)
                if (! mismoValor (la->getReference (i), lb->getReference (i)))
                    return false;
            return true;
        }
        if (auto* oa = a.getDynamicObject())
        {
            auto* ob = b.getDynamicObject();
            if (ob == nullptr || oa->getProperties().size() != ob->getProperties().size())
                return false;
            for (int i = 0; i < oa->getProperties().size(); ++i)
                if (oa->getProperties().getName (i) != ob->getProperties().getName (i)
                    || ! mismoValor (oa->getProperties().getValueAt (i), ob->getProperties().getValueAt (i)))
                    return false;
            return true;
        }
        if (a.isDouble() || a.isInt() || a.isInt64())
            return (b.isDouble() || b.isInt() || b.isInt64()) && a.isDouble() == b.isDouble()
                && mismo (static_cast<double> (a), static_cast<double> (b));
        if (a.isString())
            return b.isString() && a.toString() == b.toString();
        if (a.isBool())
            return b.isBool() && static_cast<bool> (a) == static_cast<bool> (b);
        return a.isVoid() == b.isVoid() && ! b.isString() && ! b.isBool() && b.getArray() == nullptr
            && b.getDynamicObject() == nullptr && ! (b.isDouble() || b.isInt() || b.isInt64());
    }
}
