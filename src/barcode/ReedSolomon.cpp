#include "barcode/ReedSolomon.h"

#include <algorithm>

ReedSolomonEncoder::ReedSolomonEncoder(const GaloisField &field)
    : _field(&field)
{
    _polynomes.emplace_back(field, std::vector<int>{1});
}

const GFPoly &ReedSolomonEncoder::getPolynomial(int n)
{
    while (int(_polynomes.size()) <= n) {
        const int i = int(_polynomes.size());
        _polynomes.push_back(
            _polynomes.back().multiply(GFPoly(*_field, {1, _field->exp(i - 1 + _field->generatorBase())})));
    }
    return _polynomes[std::size_t(n)];
}

std::vector<int> ReedSolomonEncoder::encode(const std::vector<int> &data, int n)
{
    const std::vector<int> &g = getPolynomial(n).coefficients(); // g[0] == 1
    std::vector<int> rem(std::size_t(n), 0);
    if (n == 0)
        return rem;
    const GaloisField &f = *_field;
    const int order = f.size() - 1;
    // The generator's logarithms, -1 for a zero coefficient: each step then costs one
    // addition and a table look-up per word.
    std::vector<int> logG(std::size_t(n) + 1);
    for (std::size_t j = 0; j <= std::size_t(n); ++j)
        logG[j] = g[j] == 0 ? -1 : f.logTbl[std::size_t(g[j])];
    const auto times = [&](int logFactor, int logCoefficient) {
        if (logCoefficient < 0)
            return 0;
        int e = logFactor + logCoefficient;
        if (e >= order)
            e -= order;
        return f.aLogTbl[std::size_t(e)];
    };
    for (int word : data) {
        const int factor = word ^ rem[0];
        if (factor == 0) {
            std::copy(rem.begin() + 1, rem.end(), rem.begin());
            rem[std::size_t(n) - 1] = 0;
            continue;
        }
        const int logFactor = f.logTbl[std::size_t(factor)];
        for (std::size_t j = 0; j + 1 < std::size_t(n); ++j)
            rem[j] = rem[j + 1] ^ times(logFactor, logG[j + 1]);
        rem[std::size_t(n) - 1] = times(logFactor, logG[std::size_t(n)]);
    }
    return rem;
}

std::vector<int> ReedSolomonEncoder::encodeByDivision(const std::vector<int> &data, int n)
{
    const GFPoly dividend = GFPoly(*_field, data).multByMonominal(n, 1);
    const GFPoly remainder = dividend.divide(getPolynomial(n)).second;
    const auto &coefficients = remainder.coefficients();
    std::vector<int> words(std::size_t(n), 0);
    if (remainder.zero())
        return words;
    const std::size_t offset = std::size_t(n) - coefficients.size();
    for (std::size_t i = 0; i < coefficients.size(); ++i)
        words[offset + i] = coefficients[i];
    return words;
}
