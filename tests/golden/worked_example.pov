/* Converted from PDB */
#include "colors.inc"
#include "textures.inc"

#declare ATOM_C =
object {
   sphere {<0.0 0.0 0.0> 1.7
          texture { Shiny
                  colour red 0.5 green 0.5 blue 0.5
                  }
          }
}

#declare ATOM_CA =
object {
    sphere {<0.0 0.0 0.0> 2.5
          texture { Metal
                  colour red 0.25 green 1 blue 0
                  }
          }
}

// Atoms
object { ATOM_C translate <0 0 0>}
object { ATOM_CA translate <10 4 6>}
camera {
 location <0 0 0>
 translate <5 111.225 3>
 direction <0 10 0>
 look_at <5 2 3>
 up <0 0 1>
 sky <0 0 1>
 right <-1.33 0 0>
 // hither -26.8063
 // yon -222.451
}

object {light_source { <-5 56.6127 3> colour White}}
object {light_source { <5 56.6127 3> colour White}}
