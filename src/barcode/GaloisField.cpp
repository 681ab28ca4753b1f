#include "barcode/GaloisField.h"

#include "barcode/Barcode.h"

#include <algorithm>

GaloisField::GaloisField(int size, int primitive, int generatorBase)
    : aLogTbl(std::size_t(size)), logTbl(std::size_t(size)), _size(size), _primitive(primitive),
      _generatorBase(generatorBase)
{
    int x = 1;
    for (int i = 0; i < size; ++i) {
        aLogTbl[std::size_t(i)] = x;
        x *= 2;
        if (x >= size)
            x = (x ^ primitive) & (size - 1);
    }
    // The last entry written for 1 is size - 1, which equals 0 modulo size - 1.
    for (int i = 0; i < size; ++i)
        logTbl[std::size_t(aLogTbl[std::size_t(i)])] = i;
}

GFPoly GaloisField::zero() const
{
    return GFPoly(*this, {0});
}

const GaloisField &galoisFieldForWordSize(int wordSize)
{
    static const GaloisField gf16(16, 0x13);
    static const GaloisField gf64(64, 0x43);
    static const GaloisField gf256(256, 0x12d);
    static const GaloisField gf1024(1024, 0x409);
    static const GaloisField gf4096(4096, 0x1069);
    switch (wordSize) {
    case 4: return gf16;
    case 6: return gf64;
    case 8: return gf256;
    case 10: return gf1024;
    case 12: return gf4096;
    default: throw BarcodeException(QStringLiteral("Unable to find the Galois field"));
    }
}

const GaloisField &galoisField256()
{
    return galoisFieldForWordSize(8);
}

const GaloisField &galoisFieldQR()
{
    static const GaloisField field(256, 0x11d, 0);
    return field;
}

GFPoly::GFPoly(const GaloisField &field, std::vector<int> coefficients)
    : _field(&field), _coefficients(std::move(coefficients))
{
    if (_coefficients.empty()) {
        _coefficients.push_back(0);
        return;
    }
    std::size_t first = 0;
    while (first + 1 < _coefficients.size() && _coefficients[first] == 0)
        ++first;
    if (first > 0)
        _coefficients.erase(_coefficients.begin(), _coefficients.begin() + std::ptrdiff_t(first));
}

GFPoly GFPoly::addOrSubstract(const GFPoly &other) const
{
    if (zero())
        return other;
    if (other.zero())
        return *this;
    const auto &small = _coefficients.size() < other._coefficients.size() ? _coefficients
                                                                            : other._coefficients;
    const auto &large = _coefficients.size() < other._coefficients.size() ? other._coefficients
                                                                            : _coefficients;
    std::vector<int> sum(large);
    const std::size_t offset = large.size() - small.size();
    for (std::size_t i = 0; i < small.size(); ++i)
        sum[offset + i] ^= small[i];
    return GFPoly(*_field, std::move(sum));
}

GFPoly GFPoly::multiply(const GFPoly &other) const
{
    if (zero() || other.zero())
        return _field->zero();
    std::vector<int> product(_coefficients.size() + other._coefficients.size() - 1, 0);
    for (std::size_t i = 0; i < _coefficients.size(); ++i)
        for (std::size_t j = 0; j < other._coefficients.size(); ++j)
            product[i + j] ^= _field->multiply(_coefficients[i], other._coefficients[j]);
    return GFPoly(*_field, std::move(product));
}

GFPoly GFPoly::multByMonominal(int degree, int coefficient) const
{
    if (coefficient == 0)
        return _field->zero();
    std::vector<int> product(_coefficients.size() + std::size_t(degree), 0);
    for (std::size_t i = 0; i < _coefficients.size(); ++i)
        product[i] = _field->multiply(_coefficients[i], coefficient);
    return GFPoly(*_field, std::move(product));
}

std::pair<GFPoly, GFPoly> GFPoly::divide(const GFPoly &other) const
{
    GFPoly quotient = _field->zero();
    GFPoly remainder = *this;
    const int inverse = _field->invers(other.getCoefficient(other.getDegree()));
    while (remainder.getDegree() >= other.getDegree() && !remainder.zero()) {
        const int k = remainder.getDegree() - other.getDegree();
        const int c = _field->multiply(remainder.getCoefficient(remainder.getDegree()), inverse);
        quotient = quotient.addOrSubstract(GFPoly(*_field, {c}).multByMonominal(k, 1));
        remainder = remainder.addOrSubstract(other.multByMonominal(k, c));
    }
    return {quotient, remainder};
}
