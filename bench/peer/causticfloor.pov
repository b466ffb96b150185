// Caustic floor, POV-Ray side of the pair with causticfloor.scn
// (bench/peer.sh). The same camera, ball, floor, lamp and sky, with Pellar's
// y axis turned up (a Pellar point (x, y, z) is <x, -y, z> here); the lamp
// fades with the square of the distance as Pellar's "fadepoint" does.
// Photons: POV-Ray shoots only at the target's bounding sphere, while
// Pellar's 10^6 go everywhere and only those through the ball are stored;
// "count 5400" stores about 3,450 surface photons, as many as Pellar's
// 3,400 (the +V statistics and Pellar's console give the counts).
// Gathering: 100 photons; no media.
#version 3.7;
global_settings { assumed_gamma 1.0 max_trace_level 10
  photons { count 5400 gather 100, 100 media 0 } }
camera { perspective location <0, 260, -330> right <640, 0, 0> up <0, 480, 0> direction <0, 0, 640>
  look_at <0, 260 - 573.576436, -330 + 819.152044> }
sky_sphere { pigment { gradient y color_map { [0 rgb <0.2, 0.15, 0.1>] [0.5 rgb <0.6, 0.7, 0.8>] [1 rgb <0.1, 0.2, 0.7>] }
  scale 2 translate -y } }
light_source { <-260, 330, 60> rgb <1.2, 1.15, 1.0> fade_distance 340 fade_power 2
  photons { refraction on reflection off } }
plane { y, -90 texture { pigment { rgb 0.8 } finish { ambient 0 diffuse 1 } } }
sphere { <0, 0, 0>, 50
  material { texture { pigment { rgbf 1 } finish { ambient 0 diffuse 0 } } interior { ior 1.5 } }
  photons { target refraction on reflection off collect off } }
