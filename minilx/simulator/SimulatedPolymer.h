#pragma once

namespace MINI_LX {

// The polymer a simulated lab dissolves in its sample to make a polymer solution: a solution of c
// g/dL flows as the Huggins relation says, η_sp / c = [η] + k_H [η]² c, so its relative viscosity is
// 1 + [η] c + k_H [η]² c². A dilute solution has its solvent's density, so the ratio of kinematic
// viscosities (what the tube times) is that of the dynamic ones.
struct SimulatedPolymer {
    static constexpr double kIntrinsicViscosity = 1.5; // dL/g
    static constexpr double kHugginsConstant = 0.35;

    double intrinsicViscosity = kIntrinsicViscosity;
    double hugginsConstant = kHugginsConstant;

    // The relative viscosity of a solution of that concentration (g/dL); 1 for the solvent itself.
    double RelativeViscosity(double concentration) const {
        const double product = intrinsicViscosity * concentration;
        return 1.0 + product + hugginsConstant * product * product;
    }
};

} // namespace MINI_LX
