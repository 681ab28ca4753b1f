#pragma once

#include "barcode/GaloisField.h"

#include <vector>

// Reed-Solomon check words over one field. Generator polynomials are built on demand and
// kept, so an encoder that serves many symbols builds each degree once.
class ReedSolomonEncoder {
public:
    explicit ReedSolomonEncoder(const GaloisField &field);

    const GaloisField &field() const { return *_field; }

    // The generator of degree n: the product of (x + alpha^i) for the field's n roots.
    const GFPoly &getPolynomial(int n);

    // The n check words of data (first word = highest power), zero-padded at the front
    // when the remainder is shorter.
    std::vector<int> encode(const std::vector<int> &data, int n);

    // The same words by polynomial division, as the textbook states it; encode() gives
    // the same answer with a shift register and no allocation per step.
    std::vector<int> encodeByDivision(const std::vector<int> &data, int n);

private:
    const GaloisField *_field;
    std::vector<GFPoly> _polynomes;
};
