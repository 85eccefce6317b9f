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

#declare ATOM_FE =
object {
    sphere {<0.0 0.0 0.0> 0
          texture { 
                  colour red 0 green 0 blue 0
                  }
          }
}

// Atoms
object { ATOM_C translate <1.5 -2.25 10>}
object { ATOM_CA translate <1.5 -2.25 10>}
object { ATOM_FE translate <1.5 -2.25 10>}
object { ATOM_C translate <1.5 -2.25 10>}
camera {
 location <0 0 0>
 translate <1.5 -2.25 10>
 direction <0 10 0>
 look_at <1.5 -2.25 10>
 up <0 0 1>
 sky <0 0 1>
 right <-1.33 0 0>
 // hither 0
 // yon 0
}

object {light_source { <-1.5 -2.25 10> colour White}}
object {light_source { <1.5 -2.25 10> colour White}}
