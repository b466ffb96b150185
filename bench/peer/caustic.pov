// Caustic floor, POV-Ray side of the pair with caustic.scn (bench/peer.sh).
// The same camera, ball, floor, lamps and sky, with Pellar's y axis turned
// up (a Pellar point (x, y, z) is <x, -y, z> here).
// Photons: POV-Ray shoots only at the target's bounding sphere, so all of
// its photons reach the ball, while about 0.86 of Pellar's 10^6 (spread over
// the whole cone) come to rest on the floor. "count 1340000" shoots about
// 900,000 and stores about 859,000 surface photons, as many as Pellar's
// 856,000 (the +V statistics and Pellar's console give the counts).
// Gathering: 100 photons (Pellar gathers 100 from radius 3 up); no media.
// Pellar's photon power and its direct spot colour are scaled apart (the
// spot is 1.2e6 bright so that 10^6 photons share it); here the spot is
// 0.6 bright, which lights the ring of the cone white and gives a caustic
// of about Pellar's brightness.
// One difference in the picture, not in the work: Pellar's caustic floor
// takes no lamp light through the ball, so its shadow holds the caustic
// alone, while POV-Ray lets the lamps through the clear ball as a filtered
// shadow, so its shadow is grey around the caustic.
#version 3.7;
global_settings { assumed_gamma 1.0 max_trace_level 10
  photons { count 1340000 gather 100, 100 media 0 } }
camera { perspective location <0, 260, -330> right <640, 0, 0> up <0, 480, 0> direction <0, 0, 640>
  look_at <0, 260 - 573.576436, -330 + 819.152044> }
sky_sphere { pigment { gradient y color_map { [0 rgb <0.2, 0.15, 0.1>] [0.5 rgb <0.6, 0.7, 0.8>] [1 rgb <0.1, 0.2, 0.7>] }
  scale 2 translate -y } }
// Pellar's sharpspot of half angle 0.125 rad = 7.162 degrees, aimed at the ball.
light_source { <-260, 330, 60> rgb <0.6, 0.575, 0.5> spotlight point_at <0, 0, 0>
  radius 7.162 falloff 7.162 tightness 0 photons { refraction on reflection off } }
light_source { <-260, 330, 60> rgb 0.6 photons { refraction off reflection off } }
plane { y, -90 texture { pigment { rgb 0.8 } finish { ambient 0 diffuse 1 } } }
sphere { <0, 0, 0>, 50
  material { texture { pigment { rgbf 1 } finish { ambient 0 diffuse 0 } } interior { ior 1.5 } }
  photons { target refraction on reflection off collect off } }
