// The template's shader scene: soft waves over the whole canvas for the show's first two seconds,
// under the title. Save this file while `./build/myshow --noMenu --live` runs from this folder and
// the picture changes at once; a mistake is shown over the picture and the last good waves stay.
uniform float sceneTime;     // seconds since the scene began
uniform float scenePercent;  // 0 to 1 through the scene

void main()
{
    vec2 uv = gl_TexCoord[0].xy;  // 0,0 at the canvas's lower left, 1,1 at its upper right
    float wave = 0.5 + 0.5 * sin(uv.x * 12.0 + sceneTime * 3.0) * cos(uv.y * 8.0 - sceneTime * 2.0);
    vec3 colour = mix(vec3(0.95, 0.92, 1.0), vec3(0.6, 0.65, 0.95), wave);
    // Fades into the white behind it over the scene's last quarter.
    float fade = clamp((1.0 - scenePercent) * 4.0, 0.0, 1.0);
    gl_FragColor = vec4(colour, fade);
}
