// Closed room with an irradiance cache, POV-Ray side of the pair with
// bench/room_gstat.scn (bench/peer.sh). The same room of six squares, two
// turned boxes, a ball and one point lamp, with Pellar's y axis turned up (a
// Pellar point (x, y, z) is <x, -y, z> here); 320x240, one sample per pixel.
// Pellar shades every surface as direct light plus the cache ("hybrid2" of
// "shaded" and "gstat", both weight 1) with 200 gathering rays per record
// ("statavg 200"), record accuracy 0.1 and radius at most 200 ("gradients
// 200, 0.1") and "recurse 3": the gathering rays see direct light plus one
// more random bounce. Here: radiosity with 200 rays per sample,
// recursion_limit 2 (the same two bounces), error_bound 0.5 (about 5,000
// samples; +V prints the count), no ambient, diffuse 1.
#version 3.7;
global_settings { assumed_gamma 1.0 max_trace_level 10
  radiosity { count 200 recursion_limit 2 error_bound 0.5 brightness 1 } }
camera { perspective location <0, 0, -140> right <320, 0, 0> up <0, 240, 0> direction <0, 0, 260> }
light_source { <0, 80, 0> rgb <0.9, 0.9, 0.85> }
#declare W = texture { pigment { rgb 0.75 } finish { ambient 0 diffuse 1 } }
#declare R = texture { pigment { rgb <0.8, 0.2, 0.2> } finish { ambient 0 diffuse 1 } }
#declare G = texture { pigment { rgb <0.2, 0.7, 0.2> } finish { ambient 0 diffuse 1 } }
// floor, ceiling, left, right, back, front
polygon { 5, <-100, -100, -150>, <-100, -100, 100>, <100, -100, 100>, <100, -100, -150>, <-100, -100, -150> texture { W } }
polygon { 5, <-100, 100, -150>, <100, 100, -150>, <100, 100, 100>, <-100, 100, 100>, <-100, 100, -150> texture { W } }
polygon { 5, <-100, 100, -150>, <-100, 100, 100>, <-100, -100, 100>, <-100, -100, -150>, <-100, 100, -150> texture { R } }
polygon { 5, <100, 100, -150>, <100, -100, -150>, <100, -100, 100>, <100, 100, 100>, <100, 100, -150> texture { G } }
polygon { 5, <-100, 100, 100>, <100, 100, 100>, <100, -100, 100>, <-100, -100, 100>, <-100, 100, 100> texture { W } }
polygon { 5, <-100, 100, -150>, <-100, -100, -150>, <100, -100, -150>, <100, 100, -150>, <-100, 100, -150> texture { W } }
// Pellar's boxes are centre, heading and full edge lengths.
box { <-12.5, -15, -12.5>, <12.5, 15, 12.5> rotate <0, 30, 0> translate <-45, -70, 40> texture { W } }
box { <-12.5, -25, -12.5>, <12.5, 25, 12.5> rotate <0, -20, 0> translate <50, -50, 50> texture { W } }
sphere { <10, -75, -30>, 25 texture { W } }
