#pragma once

// GLONASS broadcast orbit: the PZ-90 equations of motion with the J2 term
// and the broadcast luni-solar acceleration, integrated with fourth-order
// Runge-Kutta. Kilometres and seconds throughout.

namespace gpstk::detail
{
   struct GloState
   {
      double pos[3];  ///< km
      double vel[3];  ///< km/s
   };

   /// Propagates the state by dt seconds (either sign) with steps of at most
   /// step seconds; acc is the constant broadcast acceleration in km/s^2.
   GloState gloPropagate(const GloState& start, const double acc[3], double dt, double step = 1.0);

   /// Time derivative of the state, for tests and the integrator.
   void gloDerivative(const double y[6], const double acc[3], double dydt[6]);
}
