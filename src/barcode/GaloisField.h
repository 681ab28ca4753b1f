#pragma once

#include <memory>
#include <utility>
#include <vector>

// Arithmetic in GF(2^m) by log and antilog tables; the generator polynomials of degree n
// built on it have the roots alpha^b to alpha^(b + n - 1), b its generator base.
class GFPoly;

class GaloisField {
public:
    GaloisField(int size, int primitive, int generatorBase = 1);

    int size() const { return _size; }
    int primitive() const { return _primitive; }
    int generatorBase() const { return _generatorBase; }

    int multiply(int a, int b) const
    {
        if (a == 0 || b == 0)
            return 0;
        return aLogTbl[(logTbl[a] + logTbl[b]) % (_size - 1)];
    }
    // For a != 0.
    int invers(int a) const { return aLogTbl[_size - logTbl[a] - 1]; }
    int exp(int i) const { return aLogTbl[std::size_t(i % (_size - 1))]; }
    // The zero polynomial over this field.
    GFPoly zero() const;

    std::vector<int> aLogTbl;
    std::vector<int> logTbl;

private:
    int _size;
    int _primitive;
    int _generatorBase;
};

// The field of one word size: 4, 6, 8, 10 or 12 bits; any other raises BarcodeException
// "Unable to find the Galois field". The fields live for the process.
const GaloisField &galoisFieldForWordSize(int wordSize);
// Data Matrix shares the 8-bit field of Aztec.
const GaloisField &galoisField256();
// QR Code's 8-bit field: x^8 + x^4 + x^3 + x^2 + 1, generators from alpha^0.
const GaloisField &galoisFieldQR();

// A polynomial over a field, highest power first; leading zeros are dropped on
// construction, so the zero polynomial is the single coefficient 0.
class GFPoly {
public:
    GFPoly(const GaloisField &field, std::vector<int> coefficients);

    const GaloisField &field() const { return *_field; }
    const std::vector<int> &coefficients() const { return _coefficients; }
    int getDegree() const { return int(_coefficients.size()) - 1; }
    int getCoefficient(int degree) const
    {
        return _coefficients[_coefficients.size() - 1 - std::size_t(degree)];
    }
    bool zero() const { return _coefficients.front() == 0; }

    GFPoly addOrSubstract(const GFPoly &other) const;
    GFPoly multiply(const GFPoly &other) const;
    GFPoly multByMonominal(int degree, int coefficient) const;
    // {quotient, remainder}.
    std::pair<GFPoly, GFPoly> divide(const GFPoly &other) const;

    bool operator==(const GFPoly &other) const { return _coefficients == other._coefficients; }

private:
    const GaloisField *_field;
    std::vector<int> _coefficients;
};
